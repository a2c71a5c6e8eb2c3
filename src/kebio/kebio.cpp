// Members of the user library.
