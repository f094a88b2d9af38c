def setup():
    print("Setting it up now")
    global _
    if False:
        _ = None

class Kind:
    label = "Class label first"
    global _n
    plural = f"Copied {label} file"
