I_C_T2 ~MAIN~ 0 MyVar
 == ~OTHER~ ~Other speaks~ DO ~EscapeArea()~
END
