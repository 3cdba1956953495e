# Added to the models layer by app/models/CMakeLists.txt.
