# fuzz_po_readers: the PO import and catalog readers, and compiling a PO file to MO.
lingwell_fuzz_target(po_readers DEPS lingwell_catalogs lingwell_app)
