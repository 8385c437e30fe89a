if (x) /re[/]/g.test(y); x = a / b / c; // BVCALC a+b EVCALC
`t${1}` + 's\u00e9'