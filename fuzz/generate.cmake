# fuzz_generate: generated sources, catalogs and the written project from a review cache.
lingwell_fuzz_target(generate DEPS lingwell_output)
