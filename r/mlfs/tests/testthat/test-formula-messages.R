# The messages of mlfs() on bad data name the frame the user gave, the
# column and the row, in the user's terms.

test_that("messages_misleading: IDs, grouping columns and empty frames", {
  units <- data.frame(school = 1:3, size = c(10, 20, 40))
  recs <- data.frame(school = rep(1:3, each = 3), y = c(1, 2, 3, 2, 3, 5, 4, 4, 6), x = 1:9)
  f <- y ~ size + x + (1 + x | school)
  change <- function(frame, col, row, value) { frame[[col]][row] <- value; frame }
  cases <- list(
    list("text IDs of data$L2 that data$R does not name", f,
         list(R = recs, L2 = transform(units, school = letters[1:3])),
         "row 1 of data$R belongs to unit 1, which data$L2 does not hold"),
    list("text ID twice in data$L2", f,
         list(R = recs, L2 = transform(units, school = c("1", "2", "2"))),
         "ID 2 stands twice in data$L2 (row 3)"),
    list("factor ID missing in data$R", f,
         list(R = transform(recs, school = factor(replace(school, 5, NA))), L2 = units),
         paste("the ID column \"school\" of data$R is missing (NA) in row 5; every row needs the",
               "ID of its unit")),
    list("misspelt grouping column", y ~ size + x + (1 + x | schol), list(R = recs, L2 = units),
         paste("R: the grouping column \"schol\" of the random part (1 + x | schol) is not a",
               "column of data$R; did you mean \"school\"?")),
    list("grouping column far from any name", y ~ size + x + (1 + x | unit),
         list(R = recs, L2 = units),
         paste("R: the grouping column \"unit\" of the random part (1 + x | unit) is not a",
               "column of data$R")),
    list("misspelt covariate", y ~ size + xx + (1 | school), list(R = recs, L2 = units),
         "R: \"xx\" is not a column of data$R or data$L2; did you mean \"x\"?"),
    list("misspelt level-2 covariate without data$L2", y ~ sise + x + (1 | school),
         list(R = recs), "R: \"sise\" is not a column of data$R"),
    list("a function of a column", y ~ log(x) + (1 | school), list(R = recs),
         paste("R: \"log(x)\" is not a column of data$R; the fixed terms are columns and their",
               "products: compute log(x) as a column of its own")),
    list("ID beyond 32 bits", f, list(R = change(recs, "school", 4, 2^40)),
         paste("the ID column \"school\" of data$R has 1099511627776 in row 4; IDs are whole",
               "numbers within 32 bits, from -2147483647 to 2147483647")),
    list("fractional ID of data$L2", f, list(R = recs, L2 = change(units, "school", 2, 2.5)),
         paste("the ID column \"school\" of data$L2 has 2.5 in row 2; IDs are whole numbers",
               "within 32 bits, from -2147483647 to 2147483647")),
    list("missing ID", f, list(R = change(recs, "school", 7, NA), L2 = units),
         paste("the ID column \"school\" of data$R is missing (NA) in row 7; every row needs",
               "the ID of its unit")),
    list("0-row data$R", f, list(R = recs[0, ], L2 = units),
         "data$R has no rows: the kind-R formula needs its records, one row each"),
    list("0-row data$L2", f, list(R = recs, L2 = units[0, ]),
         paste("data$L2 has no rows: give a row per level-2 unit, or leave L2 out of data to",
               "take the units from the IDs of data$R")))
  for (case in cases)
    expect_identical(tryCatch({ mlfs:::formula_model(R = case[[2L]], data = case[[3L]]); "no error" },
                              error = conditionMessage), case[[4L]], label = case[[1L]])
  expect_identical(tryCatch(mlfs:::formula_model(R = f, C = f, data = list(R = recs, C = recs[0, ],
                                                                          L2 = units)),
                            error = conditionMessage),
                   "data$C has no rows: the kind-C formula needs its records, one row each")
})
