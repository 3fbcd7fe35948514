file(REMOVE_RECURSE
  "libquorvel_platform.a"
)
