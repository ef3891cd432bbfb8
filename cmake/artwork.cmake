# The program's icons, rendered when it is built from the one piece of artwork
# that the launcher shows too, so they never drift apart.
set(QUENFOLD_ARTWORK ${PROJECT_SOURCE_DIR}/packaging/io.github.quenfold.Quenfold.svg)
find_program(QUENFOLD_RSVG_CONVERT rsvg-convert DOC "Renders the icon's SVG artwork (Debian: librsvg2-bin)")
if(NOT QUENFOLD_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert renders the program's icon and was not found: install librsvg2-bin")
endif()

# Sets out_var to a PNG of the artwork, size pixels square, made in the build tree.
function(quenfold_icon_png size out_var)
  set(png ${PROJECT_BINARY_DIR}/artwork/quenfold-${size}.png)
  if(NOT TARGET quenfold_icon_${size})
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/artwork
      COMMAND ${QUENFOLD_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${QUENFOLD_ARTWORK}
      DEPENDS ${QUENFOLD_ARTWORK}
      VERBATIM)
    add_custom_target(quenfold_icon_${size} DEPENDS ${png})
  endif()
  set(${out_var} ${png} PARENT_SCOPE)
endfunction()

# Sets out_var to a Windows icon of the artwork in the sizes Windows shows: the
# small ones as bitmaps, 256 pixels as PNG, as Windows itself stores them.
function(quenfold_icon_ico out_var)
  find_program(QUENFOLD_ICOTOOL icotool DOC "Makes the Windows icon (Debian: icoutils)")
  if(NOT QUENFOLD_ICOTOOL)
    message(FATAL_ERROR "icotool makes the program's Windows icon and was not found: install icoutils")
  endif()
  set(ico ${PROJECT_BINARY_DIR}/artwork/quenfold.ico)
  set(bitmaps)
  foreach(size 16 20 24 32 40 48 64 128)
    quenfold_icon_png(${size} png)
    list(APPEND bitmaps ${png})
  endforeach()
  quenfold_icon_png(256 large)
  add_custom_command(OUTPUT ${ico}
    COMMAND ${QUENFOLD_ICOTOOL} --create --output=${ico} ${bitmaps} --raw=${large}
    DEPENDS ${bitmaps} ${large}
    VERBATIM)
  set(${out_var} ${ico} PARENT_SCOPE)
endfunction()
