# fuzz_mo: the MO reader of the program's own interface catalogs.
lingwell_fuzz_target(mo DEPS lingwell_app)
