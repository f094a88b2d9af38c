# fuzz_po_editor: the catalog editor's entry reader and writer, and their round trip.
lingwell_fuzz_target(po_editor DEPS lingwell_catalogs)
