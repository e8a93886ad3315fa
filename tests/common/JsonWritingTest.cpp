/*
 * Checks Json::bare. A text that matches JSON number syntax exactly is written bare, digits as
 * given. An empty text becomes null. Anything else, including the word null, is written as a
 * quoted string.
 */
#include "common/JsonWriting.h"

#include <gtest/gtest.h>

using namespace brisfold;

TEST(JsonWriting, BareValuesAreWrittenAsNumbersOnlyWhenTheyAreJsonNumbers)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"0", "0"},         {"-23.5500", "-23.5500"}, {"1e-3", "1e-3"},     {"12E+2", "12E+2"},
        {"", "null"},       {"007", "\"007\""},       {"1.", "\"1.\""},     {".5", "\".5\""},
        {"+1", "\"+1\""},   {" 1", "\" 1\""},         {"-", "\"-\""},       {"1e", "\"1e\""},
        {"NaN", "\"NaN\""}, {"0x1F", "\"0x1F\""},     {"null", "\"null\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Json::bare(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}
