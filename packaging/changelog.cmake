# Writes the Debian changelog of the package from NEWS.
#
#	cmake -DNEWS=path/NEWS -DOUT=changelog -P changelog.cmake
#
# A release in NEWS is a line "VERSION YYYY-MM-DD HH:MM" (UTC) and its items, each
# beginning "- " and continued on indented lines.  Lines before the first
# release are the file's preamble.
set(maintainer "nomsek maintainers <maintainers@nomsek.invalid>")
set(days Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

# The RFC 5322 date of a YYYY-MM-DD day at HH:MM UTC.
function(rfc_date iso time out)
	string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${iso}")
	set(y ${CMAKE_MATCH_1})
	math(EXPR m "${CMAKE_MATCH_2}")
	math(EXPR d "${CMAKE_MATCH_3}")
	# Sakamoto's rule for the day of the week.
	set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
	if(m LESS 3)
		math(EXPR y "${y} - 1")
	endif()
	math(EXPR i "${m} - 1")
	list(GET offsets ${i} offset)
	math(EXPR w "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
	list(GET days ${w} day)
	list(GET months ${i} month)
	string(SUBSTRING "${iso}" 0 4 year)
	set(${out} "${day}, ${d} ${month} ${year} ${time}:00 +0000" PARENT_SCOPE)
endfunction()

file(STRINGS "${NEWS}" lines)
set(text "")
set(open_release "")
foreach(line IN LISTS lines)
	if(line MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+) ([0-9]+-[0-9]+-[0-9]+) ([0-9][0-9]:[0-9][0-9])$")
		if(open_release)
			string(APPEND text "\n -- ${maintainer}  ${open_release}\n\n")
		endif()
		rfc_date(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} date)
		set(open_release "${date}")
		string(APPEND text "nomsek (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
	elseif(open_release AND line MATCHES "^- (.*)")
		string(APPEND text "  * ${CMAKE_MATCH_1}\n")
	elseif(open_release AND line MATCHES "^ +(.*)")
		string(APPEND text "    ${CMAKE_MATCH_1}\n")
	endif()
endforeach()
if(NOT open_release)
	message(FATAL_ERROR "${NEWS} names no release")
endif()
string(APPEND text "\n -- ${maintainer}  ${open_release}\n")
file(WRITE "${OUT}" "${text}")
