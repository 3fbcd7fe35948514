# Empty dependencies file for quorvel_testsupport.
# This may be replaced when dependencies are built.
