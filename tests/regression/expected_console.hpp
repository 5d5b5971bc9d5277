// What regression writes on the console, byte for byte, as its tests expect it: the menu of the
// models, then the prompt for the number of pairs with no line break after it.
#pragma once

namespace regression_test {

constexpr char kMenu[] =
    "TIPURI DE REGRESIE MATEMATICA:\n"
    "1 - REGRESIE LINIARA : y=b0+b1*x\n"
    "2 - REGRESIE HIPERBOLICA : y=b0+b1/x\n"
    "3 - REGRESIE CU FUNCTIE PUTERE : y=b0*x^b1\n"
    "4 - REGRESIE EXPONENTIALA : y=b0*b1^X\n"
    "5 - REGRESIE PARABOLICA : y=b0+b1*X+b2*X^2\n";
constexpr char kPrompt[] = "Cate perechi (experimentale) x,y ai:";

}  // namespace regression_test
