# Endpoint files of the second half of the API areas, listed with quorvel_sources(data ...) / quorvel_tests(data ...).
