# Makes the dev module key once: an Ed25519 private key, readable by its owner only from the start.
if(EXISTS ${KEY})
  return()
endif()
get_filename_component(dir ${KEY} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND sh -c "umask 077 && exec \"$0\" genpkey -algorithm ed25519 -out \"$1.tmp\"" ${OPENSSL} ${KEY}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${KEY}.tmp)
  message(FATAL_ERROR "openssl genpkey failed (${rc})")
endif()
file(CHMOD ${KEY}.tmp PERMISSIONS OWNER_READ OWNER_WRITE)
file(RENAME ${KEY}.tmp ${KEY})
