def rows(x):
    for i, _ in enumerate(x):
        print("Row done")

for _ in range(2):
    pass
print("After the loop")
