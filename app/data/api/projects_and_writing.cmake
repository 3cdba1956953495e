# Endpoint files of projects, presence and writing, listed with quorvel_sources(data ...) / quorvel_tests(data ...).
