x = f'{a, b}'
x = f'{ a }'
x = f'{(lambda x: x * 2)(3)}'
x = f'{ {1: 2}[1] }'
x = f'{[i for i in a]}'
x = f'{a if b else c}'
x = f'{"q"}'
x = f"{'q'}"
x = f'{"""q"""}'
x = f'{x:{"a"}}'
x = f'{*a,}'
def g():
    x = f'{yield}'
    y = f'{yield 1}'
x = f'{a}' 'b' f'{c}'
x = 'a' f'{b}' 'c'
x = u'a' f'{b}'
x = f'{f"{a}"}'
x = f'''{
a
}'''
x = f'''line1
{a +
 b} line3 {c}'''
