# fuzz_settings: settings.json as the program loads and saves it.
lingwell_fuzz_target(settings DEPS lingwell_model)
