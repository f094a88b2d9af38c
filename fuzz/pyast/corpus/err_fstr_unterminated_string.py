x = f'{a["b}'
