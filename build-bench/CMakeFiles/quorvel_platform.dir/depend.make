# Empty dependencies file for quorvel_platform.
# This may be replaced when dependencies are built.
