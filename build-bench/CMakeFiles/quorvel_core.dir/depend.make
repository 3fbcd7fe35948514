# Empty dependencies file for quorvel_core.
# This may be replaced when dependencies are built.
