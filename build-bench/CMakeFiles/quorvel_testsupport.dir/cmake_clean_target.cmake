file(REMOVE_RECURSE
  "libquorvel_testsupport.a"
)
