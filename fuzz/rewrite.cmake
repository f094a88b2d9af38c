# fuzz_rewrite: a module scanned by the scanner's rules, every finding applied, the block inserted.
lingwell_fuzz_target(rewrite DEPS lingwell_output lingwell_scanner)
