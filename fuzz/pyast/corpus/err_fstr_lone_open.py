x = f'abc{'
