# Endpoint files of paper detail, notes, imports and integrations, listed with quorvel_sources(data ...) / quorvel_tests(data ...).
