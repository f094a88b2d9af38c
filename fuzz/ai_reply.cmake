# fuzz_ai_reply: the reply readers of the three AI providers and the model's reply text.
lingwell_fuzz_target(ai_reply DEPS lingwell_ai)
