def read(line):
    _, _, zipcode = line.split("/", 2)
    print("Zip code read")
    return zipcode
