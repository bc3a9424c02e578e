# Copies each file of FROM into TO unless TO already has a file of that name: the program folder
# holds what its user saved (settings, display types, templates), and a rebuild must never put the
# defaults back over it.
#   cmake -DFROM=<defaults folder> -DTO=<program folder's folder> -P StageDefaults.cmake
if(NOT FROM OR NOT TO)
    message(FATAL_ERROR "StageDefaults: FROM and TO are both needed")
endif()
file(MAKE_DIRECTORY "${TO}")
file(GLOB_RECURSE defaults RELATIVE "${FROM}" "${FROM}/*")
foreach(name IN LISTS defaults)
    if(NOT EXISTS "${TO}/${name}")
        get_filename_component(folder "${TO}/${name}" DIRECTORY)
        file(COPY "${FROM}/${name}" DESTINATION "${folder}")
    endif()
endforeach()
