if x:

    # comment at another indentation
  # and another
    y = 1
        # deeper comment

    z = 2
