# cmake -DIN=SOURCE -DOUT=COPY -P move_lines.cmake: COPY is SOURCE with every line 40 lines
# further down.
file(READ ${IN} content)
string(REPEAT "// a line that moves every line below it\n" 40 padding)
file(WRITE ${OUT} "${padding}${content}")
