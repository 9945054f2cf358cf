# Writes the Debian package's changelog from CHANGELOG.md, in the format
# Debian's tools read (deb-changelog(5)): one entry per release, newest
# first, its items as "  * " lines and a trailer with the maintainer and
# the release's date.
#
#   cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=name
#         -DVERSION=1.2.3 -DMAINTAINER="Name <address>" -P DebianChangelog.cmake
#
# Only release headings "## VERSION (YYYY-MM-DD HH:MM UTC)", their "- "
# items and an item's continuation lines (indented by two spaces) are
# taken; any other line ends the item before it and is left out. The
# changes not yet released, under "## Unreleased" above the newest
# release, belong to no release and are left out too. A "## " heading of
# another form, or a newest release other than VERSION, stops the build:
# the package would otherwise say the wrong thing.

foreach(required INPUT OUTPUT PACKAGE VERSION MAINTAINER)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "DebianChangelog.cmake needs -D${required}=...")
  endif()
endforeach()

# Days from 1970-01-01 to the proleptic Gregorian date, for years from 1970.
function(days_since_epoch year month day result)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${result} ${days} PARENT_SCOPE)
endfunction()

# "Tue, 22 Dec 2026 11:40:00 +0000" for "2026-12-22 11:40".
function(rfc2822_date date time result)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" matched "${date}")
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(day ${CMAKE_MATCH_3})
  string(REGEX MATCH "^([0-9][0-9]):([0-9][0-9])$" matched "${time}")
  set(hour ${CMAKE_MATCH_1})
  set(minute ${CMAKE_MATCH_2})
  # Leading zeros would read as octal in math(EXPR).
  foreach(part month day hour minute)
    string(REGEX REPLACE "^0" "" ${part} "${${part}}")
  endforeach()
  days_since_epoch(${year} ${month} ${day} days)
  math(EXPR seconds "${days} * 86400 + ${hour} * 3600 + ${minute} * 60")
  set(ENV{SOURCE_DATE_EPOCH} ${seconds})
  string(TIMESTAMP formatted "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(${result} "${formatted}" PARENT_SCOPE)
endfunction()

set(heading_pattern
    "^## ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]) ([0-9][0-9]:[0-9][0-9]) UTC\\)$")

file(READ "${INPUT}" remaining)
set(entries "")
set(trailer "")
set(in_item FALSE)
# Line by line without CMake lists, which would split at semicolons and
# treat brackets specially.
while(NOT remaining STREQUAL "")
  string(FIND "${remaining}" "\n" end)
  if(end EQUAL -1)
    set(line "${remaining}")
    set(remaining "")
  else()
    string(SUBSTRING "${remaining}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${remaining}" ${next} -1 remaining)
  endif()

  if(line MATCHES "${heading_pattern}")
    set(version ${CMAKE_MATCH_1})
    set(time ${CMAKE_MATCH_3})
    rfc2822_date(${CMAKE_MATCH_2} ${time} date)
    if(entries STREQUAL "" AND NOT version STREQUAL VERSION)
      message(FATAL_ERROR "${INPUT}: the newest release is ${version}, the project's version ${VERSION}")
    endif()
    string(APPEND entries "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
    set(in_item FALSE)
  elseif(line STREQUAL "## Unreleased" AND entries STREQUAL "")
    set(in_item FALSE)
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "${INPUT}: not a release heading \"## VERSION (YYYY-MM-DD HH:MM UTC)\": ${line}")
  elseif(trailer AND line MATCHES "^- (.*)$")
    string(APPEND entries "  * ${CMAKE_MATCH_1}\n")
    set(in_item TRUE)
  elseif(in_item AND line MATCHES "^  ([^ ].*)$")
    string(APPEND entries "    ${CMAKE_MATCH_1}\n")
  else()
    set(in_item FALSE)
  endif()
endwhile()

if(entries STREQUAL "")
  message(FATAL_ERROR "${INPUT} holds no release heading")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE "${OUTPUT}" "${entries}${trailer}")
