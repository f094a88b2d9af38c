# fuzz_cache: the review cache's streaming reader against the generic reader, and its writer.
lingwell_fuzz_target(cache DEPS lingwell_model)
