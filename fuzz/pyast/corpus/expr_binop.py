x = a | b ^ c & d << e >> f + g - h * i @ j / k % l // m ** n
x = (a + b) * c
x = a ** b ** c
x = -a ** -b
x = ~a + +b - -c
x = a - b - c
