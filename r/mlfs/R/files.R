# The files of a run: the data and initial values written for the program,
# and the results read back.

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

# Decimal text to doubles, correctly rounded. R's own reader (scan,
# as.numeric) can miss the nearest double by one unit in the last place
# ("0.0003986006" reads as 0.00039860060000000003), so a number in fixed
# notation with at most 16 digits is converted as its digits, an integer
# below 2^53 that a double holds exactly, divided by a power of ten, which
# IEEE division rounds correctly. The programs write their results so
# (%15.10f, below a million), and the covariance files of MLFS_SE=observed
# with 17 significant digits in exponent notation (%24.16e; see
# refine_e17); other forms are left to R's reader.
parse_decimal <- function(s) {
  x <- suppressWarnings(as.numeric(s))
  fixed <- grepl("^[-+]?[0-9]*\\.?[0-9]*$", s) & grepl("[0-9]", s)
  digits <- gsub("[^0-9]", "", s)
  fixed <- fixed & nchar(sub("^0+", "", digits)) <= 16L
  if (any(fixed)) {
    f <- s[fixed]
    decimals <- ifelse(grepl(".", f, fixed = TRUE), nchar(sub("^[^.]*\\.", "", f)), 0L)
    n <- as.numeric(sub(".", "", f, fixed = TRUE))
    exact <- abs(n) < 2^53 & decimals <= 22L
    x[fixed][exact] <- n[exact] / 10^decimals[exact]
  }
  refine_e17(s, x)
}

# Seventeen significant digits tell every double from its neighbours, so the
# double a token "d.dddddddddddddddde+XX" was printed from is the one double
# that prints (with the C library's exact printf) as that token again. `x`
# holds R's reading of the tokens `s`, that double or one close to it; where
# a reading does not print back as its token, the doubles a few units in the
# last place around it are tried and the one that does is taken.
refine_e17 <- function(s, x) {
  e17 <- grepl("^-?[0-9]\\.[0-9]{16}e[-+][0-9]{2,3}$", s)
  for (i in which(e17 & is.finite(x))) {
    if (sprintf("%.16e", x[i]) == s[i]) next
    # Half a unit in the last place (a quarter or a whole one next to a
    # power of two, where log2 may round): steps of it reach the neighbours.
    u <- max(2^(floor(log2(abs(x[i]))) - 53), 2^-1074)
    near <- abs(x[i] + (-16:16) * u)
    if (startsWith(s[i], "-")) near <- -near  # the token's sign, -0 too
    hit <- near[sprintf("%.16e", near) == s[i]]
    if (length(hit)) x[i] <- hit[1L]
  }
  x
}

# The bytes of a result file of the run in `dir`.
read_bytes <- function(dir, file) {
  path <- file.path(dir, file)
  if (!file.exists(path) || dir.exists(path))
    stop(path, " is missing: the run did not finish writing it", call. = FALSE)
  readBin(path, "raw", file.size(path))
}

# The text of `bytes`, read from the file `path`, as one string.
text_of_bytes <- function(bytes, path) {
  tryCatch(rawToChar(bytes), error = function(e)
    stop(path, " is not a text file (it holds a zero byte)", call. = FALSE))
}

# The lines of `bytes`, a last line without its line end included.
lines_of_bytes <- function(bytes, path) {
  if (!length(bytes)) return(character(0))
  strsplit(text_of_bytes(bytes, path), "\n", fixed = TRUE)[[1L]]
}

# The white-space separated tokens of `bytes`.
tokens_of_bytes <- function(bytes, path) {
  scan(text = text_of_bytes(bytes, path), what = character(), quiet = TRUE)
}

numbers_of_bytes <- function(bytes, path, n) {
  x <- parse_decimal(tokens_of_bytes(bytes, path))
  if (length(x) != n)
    stop(path, " holds ", length(x), " numbers, not ", n, call. = FALSE)
  x
}

read_numbers <- function(dir, file, n) {
  numbers_of_bytes(read_bytes(dir, file), file.path(dir, file), n)
}

# The 32-bit FNV-1a hash of `bytes` as 8 lower-case hexadecimal digits. The
# hash is kept as two 16-bit halves, so that every product (a half times the
# prime 16777619 < 2^25) is below 2^41 and exact in a double.
fnv1a32 <- function(bytes) {
  prime <- 16777619
  hi <- 0x811c  # 2166136261, the offset basis
  lo <- 0x9dc5
  for (b in as.integer(bytes)) {
    lo <- bitwXor(lo, b)  # the byte changes the low half alone
    t <- lo * prime
    lo <- t %% 65536
    hi <- (hi * prime + t %/% 65536) %% 65536
  }
  sprintf("%04x%04x", as.integer(hi), as.integer(lo))
}

# The counts and the last log-likelihood from the report.
read_report <- function(dir, file) {
  path <- file.path(dir, file)
  lines <- lines_of_bytes(read_bytes(dir, file), path)
  head <- grep("^Iter\\. #[0-9]+: ", lines, value = TRUE)
  ll <- grep("^newlogl: ", lines, value = TRUE)
  if (length(head) != 1L || length(ll) != 1L)
    stop(path, " is not a report of a finished run", call. = FALSE)
  # "newlogl: X, logl: Y, newlogl-logl: D, Dpar: P"
  parts <- strsplit(ll, ", ", fixed = TRUE)[[1L]]
  values <- parse_decimal(sub("^[^:]*: *", "", parts))
  names(values) <- sub(":.*$", "", parts)
  field <- function(key) {
    if (is.na(values[key])) stop(path, ": no ", key, " in \"", ll, "\"", call. = FALSE)
    unname(values[key])
  }
  count <- function(key) {
    m <- regmatches(head, regexec(paste0("\\b", key, "=([0-9]+)"), head))[[1L]]
    if (length(m) != 2L) stop(path, ": no ", key, " in \"", head, "\"", call. = FALSE)
    as.integer(m[2L])
  }
  counts <- vapply(c("NR", "NC", "J", "n1Rval", "n1Cval", "n2val", "maxn1R", "maxn1C"),
                   count, integer(1L))
  list(counts = counts, loglik = field("newlogl"), logl = field("logl"),
       rise = field("newlogl-logl"))
}

# Everything a finished run left in `dir`: the final values, S2I, the pass
# count and the unit result files, these checked against the counts of the
# report. `estimates_hash` is the hash of the bytes of the final-value files
# of alpha, sgRR, sgCC and v2, in that order, which the covariance files of
# the same run carry.
read_run <- function(dir, p) {
  report <- read_report(dir, p$file_out)
  bytes <- lapply(c(alp = p$file_alp, sgRR = p$file_sgRR, sgCC = p$file_sgCC, v2 = p$file_v2),
                  function(f) read_bytes(dir, f))
  path <- function(f) file.path(dir, f)
  alpha <- numbers_of_bytes(bytes$alp, path(p$file_alp), p$nalpha)
  sgRR <- numbers_of_bytes(bytes$sgRR, path(p$file_sgRR), 1L)
  sgCC <- numbers_of_bytes(bytes$sgCC, path(p$file_sgCC), 1L)
  v2 <- matrix(numbers_of_bytes(bytes$v2, path(p$file_v2), p$d2 * p$d2), p$d2, p$d2,
               byrow = TRUE)
  S2I <- read_matrix(dir, p$file_S2I, p)
  passes <- as.integer(read_numbers(dir, p$file_itr, 1L))
  dimnames(v2) <- list(p$v2_rows, p$v2_rows)
  n <- report$counts
  units <- list(
    l2 = read_l2res(dir, p, n[["J"]]),
    R = read_l1res(dir, "l1Rres.out", n[["n1Rval"]], "observed kind-R records", p),
    C = read_l1res(dir, "l1Cres.out", n[["n1Cval"]], "observed kind-C records", p))
  list(report = report, alpha = alpha, v2 = v2, sgRR = sgRR, sgCC = sgCC, S2I = S2I,
       passes = passes, units = units,
       estimates_hash = fnv1a32(unlist(bytes[c("alp", "sgRR", "sgCC", "v2")],
                                       use.names = FALSE)))
}

# An npar x npar matrix in the layout of S2I, named by the parameters.
read_matrix <- function(dir, file, p) {
  named_matrix(read_numbers(dir, file, p$npar * p$npar), p)
}

named_matrix <- function(x, p) {
  x <- matrix(x, p$npar, p$npar, byrow = TRUE)
  dimnames(x) <- list(p$labels, p$labels)
  x
}

# A covariance file of MLFS_SE=observed: a first line "# estimates fnv1a32
# XXXXXXXX" with the hash of the final-value files of the run that wrote it,
# then the matrix in the layout of S2I. A file without that line, or with
# another hash than `estimates_hash`, belongs to other estimates.
read_vcov <- function(dir, file, p, estimates_hash) {
  path <- file.path(dir, file)
  bytes <- read_bytes(dir, file)
  end <- match(as.raw(10L), bytes)
  first <- if (is.na(end)) "" else rawToChar(bytes[seq_len(end - 1L)])
  values <- paste0(p$file_alp, ", ", p$file_sgRR, ", ", p$file_sgCC, " and ", p$file_v2)
  if (!grepl("^# estimates fnv1a32 [0-9a-f]{8}$", first))
    stop(path, " does not belong to the estimates of this run: its first line is not ",
         "\"# estimates fnv1a32 <hash of ", values, ">\" (it comes from another run or ",
         "another program); run the fit again", call. = FALSE)
  hash <- sub("^# estimates fnv1a32 ", "", first)
  if (hash != estimates_hash)
    stop(path, " does not belong to the estimates of this run: it was written for estimates ",
         "with the hash ", hash, ", but ", values, " in ", dir, " hash to ", estimates_hash,
         " (it comes from another run); run the fit again", call. = FALSE)
  named_matrix(numbers_of_bytes(bytes[-seq_len(end)], path, p$npar * p$npar), p)
}

# The lines of a unit result file, checked to be complete and to belong to
# the report: `lines` lines (the count the report gives) of `fields` numbers
# each, the last one ended. Returns the numbers as a matrix, a row per line.
read_unit_file <- function(dir, file, fields, lines, what, p) {
  path <- file.path(dir, file)
  bytes <- read_bytes(dir, file)
  again <- ": the run did not finish writing it"
  if (length(bytes) && bytes[length(bytes)] != as.raw(10L))
    stop(path, " is cut (its last line has no line end)", again, call. = FALSE)
  rows <- lines_of_bytes(bytes, path)
  tokens <- strsplit(trimws(rows), "[ \t\r]+")
  count <- lengths(tokens)
  bad <- which(count != fields)
  if (length(bad))
    stop(path, " line ", bad[1L], " holds ", count[bad[1L]], " numbers, not ", fields,
         " (it comes from another run, or the run did not finish writing it)", call. = FALSE)
  if (length(rows) != lines)
    stop(path, " holds ", length(rows), " lines, but ", p$file_out, " reports ", lines, " ",
         what, ": it comes from another run, or the run did not finish writing it",
         call. = FALSE)
  matrix(parse_decimal(unlist(tokens, use.names = FALSE)), ncol = fields, byrow = TRUE)
}

# l2res.out: per unit the ID, its level-2 outcome and the conditional mean of u.
read_l2res <- function(dir, p, J) {
  x <- read_unit_file(dir, "l2res.out", 2L + p$d2, J, "level-2 units", p)
  re <- data.frame(id = x[, 1L], x[, -(1:2), drop = FALSE], check.names = FALSE)
  names(re) <- c("id", p$v2_rows)
  re
}

# l1Rres.out, l1Cres.out: per observed record the ID, outcome and residual.
read_l1res <- function(dir, file, n, what, p) {
  x <- read_unit_file(dir, file, 3L, n, what, p)
  data.frame(id = x[, 1L], y = x[, 2L], residual = x[, 3L])
}

# Reads a data file in the layout of the programs: white-space separated
# tokens, `length(col.names)` per record whatever the line breaks; a token
# that is not a number is NA. Numbers in fixed notation are read to the
# nearest double, as the programs read them.
read_data_file <- function(file, col.names) {
  if (!is.character(col.names) || length(col.names) < 2L || anyNA(col.names))
    stop("col.names must name the columns of a record (at least the ID and the outcome)",
         call. = FALSE)
  tokens <- scan(file, what = character(), quiet = TRUE, na.strings = character(0))
  n <- length(col.names)
  if (length(tokens) %% n != 0L)
    stop(file, ": ", length(tokens), " tokens, not a multiple of the ", n,
         " of a record: the file ends inside a record", call. = FALSE)
  x <- matrix(parse_decimal(tokens), ncol = n, byrow = TRUE)
  out <- as.data.frame(x)
  names(out) <- col.names
  out
}
