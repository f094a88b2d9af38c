x = '\\ \' \" \a \b \f \n \r \t \v'
x = '\0 \7 \77 \101 \400 \777'
x = '\x41 \u00e9 \U0001F600 \u20ac'
x = '\N{LATIN SMALL LETTER A} \N{EURO SIGN} \N{bullet}'
x = '\q \% \{ \8 \9'
x = 'line\
continued'
x = '\ud800 \udfff'
x = '\ud83d\ude00'
