# lingwellation insertion begins
import gettext
if True:
    _lingwell_translation = gettext.NullTranslations()
_ = _lingwell_translation.gettext
# lingwellation translation ends

def read(count):
    for _ in range(1):
        print("Read in a loop")
    print(f"Copied {count} file")
