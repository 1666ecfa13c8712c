# rpt-dump --out writes every registered format; the XLS file is read back by xlrd.
# Called with RPT_DUMP, FIXTURES and OUT defined.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(ENV{QT_QPA_PLATFORM} offscreen)
foreach(format pdf html csv txt xlsx xls ods odt png jpeg)
    execute_process(COMMAND ${RPT_DUMP} ${FIXTURES}/list.xml --data Ventas=${FIXTURES}/ventas.csv
                            --out ${format} -o ${OUT}/list.${format}
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT err MATCHES "2 page\\(s\\) written")
        message(FATAL_ERROR "--out ${format} failed (${rc}): ${err}")
    endif()
endforeach()
foreach(file list.pdf list.html list.csv list.txt list.xlsx list.xls list.ods list.odt list_1.png
             list_2.png list_1.jpeg list_2.jpeg)
    if(NOT EXISTS ${OUT}/${file})
        message(FATAL_ERROR "${file} was not written")
    endif()
endforeach()
execute_process(COMMAND /usr/bin/python3 -c
                        "import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); print(s.nrows, sum(c.ctype == xlrd.XL_CELL_NUMBER for r in range(s.nrows) for c in s.row(r)))"
                        ${OUT}/list.xls
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^[1-9][0-9]* [1-9]")
    message(FATAL_ERROR "list.xls does not read back with typed numbers: ${rc} ${out} ${err}")
endif()
execute_process(COMMAND ${RPT_DUMP} ${FIXTURES}/list.xml --out docx -o ${OUT}/x RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "dump\\|pdf\\|html\\|csv")
    message(FATAL_ERROR "an unknown format must give the usage: ${rc} ${err}")
endif()
