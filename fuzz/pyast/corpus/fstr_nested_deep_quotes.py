x = f'''{f"{f'{a}'}"}'''
x = f"{'a' if b else 'c'}"
x = f'{d["k"]}'
x = f'{ {k: v for k, v in d} }'
x = f'{ {a, b} }'
x = f'{a:%Y-%m-%d}'
x = f'{a:{{}}>10}'
