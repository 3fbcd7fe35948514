file(REMOVE_RECURSE
  "libquorvel_core.a"
)
