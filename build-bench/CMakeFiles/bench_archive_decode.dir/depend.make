# Empty dependencies file for bench_archive_decode.
# This may be replaced when dependencies are built.
