# lingwellation insertion begins
import gettext
_lingwell_translation: object = gettext.NullTranslations()
_translation: object
_ = _lingwell_translation.gettext
# lingwellation translation ends

print("At module level")
