# The files of a run: the data and initial values written for the program
# (the library reads the results back: run_read.R).

# 17 significant digits reach the program as the same double; NA marks a
# missing outcome.
format_number <- function(x) {
  s <- sprintf("%.17g", x)
  s[is.na(x)] <- "NA"
  s
}

# One record per row: the ID, the outcome, then the covariates in `cols`.
write_data_file <- function(path, ids, y, x, cols) {
  fields <- c(list(sprintf("%.0f", ids), format_number(y)),
              lapply(cols, function(col) format_number(as.numeric(x[[col]]))))
  write_lines_atomically(do.call(paste, fields), path)
}

# Writes `lines` to `path` through `path`.partial, renamed into place only
# when every line reached the disk. A failed write (a full disk shows as an
# error of writeLines or only as a warning of close, when the last buffer
# cannot be flushed) is an error; the partial file is removed and `path` is
# never made from it.
write_lines_atomically <- function(lines, path) {
  partial <- paste0(path, ".partial")
  ok <- FALSE
  on.exit(if (!ok) unlink(partial))
  problem <- NULL
  keep <- function(w) {
    if (is.null(problem)) problem <<- conditionMessage(w)
    invokeRestart("muffleWarning")
  }
  # file() says why it cannot open in a warning before its error.
  con <- withCallingHandlers(tryCatch(open_for_writing(partial), error = function(e) {
    if (is.null(problem)) problem <<- conditionMessage(e)
    NULL
  }), warning = keep)
  if (is.null(con))
    stop("cannot create ", partial, " (", problem, "); give another dir", call. = FALSE)
  problem <- NULL
  open <- TRUE
  withCallingHandlers(tryCatch({
    writeLines(lines, con)
    open <- FALSE
    close(con)
  }, error = function(e) {
    if (is.null(problem)) problem <<- conditionMessage(e)
    if (open) suppressWarnings(try(close(con), silent = TRUE))
  }), warning = keep)
  if (!is.null(problem))
    stop("cannot write ", path, ": the disk is full or the write failed (",
         trimws(gsub("\\s+", " ", problem)), "); free some space or give another dir",
         call. = FALSE)
  if (!suppressWarnings(file.rename(partial, path)))
    stop("cannot write ", path, ": renaming ", basename(partial), " to it failed",
         call. = FALSE)
  ok <- TRUE
  invisible(path)
}

# A connection to write the file `path`, which it creates.
open_for_writing <- function(path) file(path, "w")

# The initial values: `init` (a list with v2, alpha, sgRR, sgCC) or neutral
# values (identity v2, zero alpha, unit variances).
initial_values <- function(init, p) {
  neutral <- list(v2 = diag(p$d2), alpha = rep(0, p$nalpha), sgRR = 1, sgCC = 1)
  if (is.null(init)) return(neutral)
  if (!is.list(init)) stop("init must be a list with v2, alpha, sgRR and sgCC", call. = FALSE)
  unknown <- setdiff(names(init), names(neutral))
  if (is.null(names(init)) || length(unknown))
    stop("init: unknown element(s) ", paste(unknown, collapse = ", "),
         "; its elements are v2, alpha, sgRR and sgCC", call. = FALSE)
  missing_parts <- setdiff(names(neutral), names(init))
  if (length(missing_parts))
    stop("init: missing ", paste(missing_parts, collapse = ", "), call. = FALSE)
  v2 <- init$v2
  if (!is.numeric(v2) || !is.matrix(v2) || nrow(v2) != p$d2 || ncol(v2) != p$d2)
    stop("init$v2 must be a numeric ", p$d2, " x ", p$d2, " matrix for profile ", p$name,
         call. = FALSE)
  if (!is.numeric(init$alpha) || length(init$alpha) != p$nalpha)
    stop("init$alpha must be a numeric vector of length ", p$nalpha, " for profile ", p$name,
         call. = FALSE)
  for (k in c("sgRR", "sgCC"))
    if (!is.numeric(init[[k]]) || length(init[[k]]) != 1L)
      stop("init$", k, " must be one number", call. = FALSE)
  for (k in names(neutral))
    if (!all(is.finite(init[[k]]))) stop("init$", k, " has a value that is not a finite number",
                                         call. = FALSE)
  list(v2 = v2, alpha = as.numeric(init$alpha), sgRR = init$sgRR, sgCC = init$sgCC)
}

write_init_file <- function(path, init) {
  v2_rows <- apply(init$v2, 1L, function(r) paste(format_number(r), collapse = " "))
  write_lines_atomically(c(v2_rows, format_number(init$alpha), format_number(init$sgRR),
                           format_number(init$sgCC)), path)
}
