# Endpoint files of Ask, comparisons, Discover, people and project settings, listed with quorvel_sources(data ...) / quorvel_tests(data ...).
