# fuzz_json: the JSON reader, and the writer read back.
lingwell_fuzz_target(json DEPS lingwell_text)
