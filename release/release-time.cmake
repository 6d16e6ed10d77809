# Writes the time that every entry of the release zip gets, in seconds since
# 1970, to OUT, touching OUT only when the time changed, so that the zip is
# packed again after each commit and only then: SOURCE_DATE_EPOCH when it is
# set, else the time of the last commit in SOURCE, else 1980-01-01, the
# earliest time a zip entry holds.
#   cmake -DSOURCE=DIR -DOUT=FILE -P release-time.cmake
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${SOURCE}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch 315532800)
  endif()
endif()
file(WRITE "${OUT}.new" "${epoch}\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
