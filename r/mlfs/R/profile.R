# A model profile: the dimensions, file names and program of one build of the
# estimator, and the name of every parameter (the labels of mlfs_summary).

shipped_profiles <- list(
  sim = list(name = "sim", program = "mlfs_sim",
             nW2 = 1L, nZR = 1L, nDR = 1L, nZC = 1L, nDC = 1L,
             xbetaR_layout = "full",
             file_L2 = "simL2.dat", file_L1R = "simL1R.dat", file_L1C = "simL1C.dat"),
  L1Cw8Rw1R2A = list(name = "L1Cw8Rw1R2A", program = "mlfs_w",
                     nW2 = 7L, nZR = 1L, nDR = 5L, nZC = 3L, nDC = 8L,
                     xbetaR_layout = "first_five_and_constant",
                     file_L2 = "L2wA.dat", file_L1R = "L1Rw1.dat", file_L1C = "L1Cw8.dat")
)

# The profile named by `profile`: a shipped profile's name or the path of a
# profile description file.
mlfs_profile <- function(profile) {
  if (!is.character(profile) || length(profile) != 1L || is.na(profile) || profile == "")
    stop("profile must be one string: \"sim\", \"L1Cw8Rw1R2A\" or the path of a ",
         "profile description file", call. = FALSE)
  if (profile %in% names(shipped_profiles))
    return(complete_profile(shipped_profiles[[profile]]))
  if (file.exists(profile) && !dir.exists(profile))
    return(complete_profile(read_profile_description(profile)))
  stop("unknown profile \"", profile, "\": give \"sim\", \"L1Cw8Rw1R2A\" or the path of ",
       "a profile description file (no such file)", call. = FALSE)
}

# Reads a description file: one `key = value` per line, `#` starts a comment.
read_profile_description <- function(path) {
  lines <- readLines(path, warn = FALSE)
  limits <- list(nW2 = c(0L, 20L), nZR = c(0L, 8L), nDR = c(1L, 50L), nZC = c(0L, 8L),
                 nDC = c(1L, 50L))
  numeric_keys <- names(limits)
  keys <- c("name", numeric_keys, "xbetaR_layout", "file_L2", "file_L1R", "file_L1C",
            "xbetaR", "xbetaC", "xbetaY")
  design_lines <- list()
  bad <- function(i, ...) stop("profile description ", path, ", line ", i, ": ", ...,
                               call. = FALSE)
  p <- list()
  for (i in seq_along(lines)) {
    text <- trimws(sub("#.*$", "", lines[[i]]))
    if (text == "") next
    eq <- regexpr("=", text, fixed = TRUE)
    if (eq < 0) bad(i, "expected `key = value`, found \"", text, "\"")
    key <- trimws(substr(text, 1L, eq - 1L))
    value <- trimws(substr(text, eq + 1L, nchar(text)))
    if (!key %in% keys) bad(i, "unknown key \"", key, "\" (keys: ",
                            paste(keys, collapse = ", "), ")")
    if (!is.null(p[[key]])) bad(i, "key \"", key, "\" is given twice")
    if (value == "") bad(i, "key \"", key, "\" has no value")
    if (key %in% numeric_keys) {
      range <- limits[[key]]
      if (!grepl("^[0-9]{1,6}$", value) || as.integer(value) < range[1L] ||
          as.integer(value) > range[2L])
        bad(i, key, " must be a whole number from ", range[1L], " to ", range[2L], ", not '",
            value, "'")
      p[[key]] <- as.integer(value)
    } else if (key == "name") {
      if (!grepl("^[A-Za-z_][A-Za-z0-9_]*$", value))
        bad(i, "name \"", value, "\" is not a plain identifier")
      p$name <- value
    } else if (key == "xbetaR_layout") {
      if (!value %in% c("full", "first_five_and_constant"))
        bad(i, "xbetaR_layout must be full or first_five_and_constant, not \"", value, "\"")
      p$xbetaR_layout <- value
    } else if (key %in% c("xbetaR", "xbetaC", "xbetaY")) {
      p[[key]] <- value  # checked against the counts below
      design_lines[[key]] <- i
    } else {
      p[[key]] <- value
    }
  }
  required <- c("name", numeric_keys, if (is.null(p[["xbetaR"]])) "xbetaR_layout")
  missing_keys <- setdiff(required, names(p))
  if (length(missing_keys))
    stop("profile description ", path, ": missing key(s) ",
         paste(missing_keys, collapse = ", "), call. = FALSE)
  if (!is.null(p[["xbetaR"]]) && !is.null(p$xbetaR_layout))
    bad(max(design_lines$xbetaR, which(grepl("^\\s*xbetaR_layout\\s*=", lines))),
        "give either xbetaR_layout or xbetaR, not both")
  if (identical(p$xbetaR_layout, "first_five_and_constant") && (p$nZR != 1L || p$nW2 < 4L))
    stop("profile description ", path, ": xbetaR_layout first_five_and_constant needs ",
         "nZR = 1 and nW2 >= 4", call. = FALSE)
  groups <- c(xbetaR = p$nZR + 1L, xbetaC = p$nZC + 1L, xbetaY = 1L)
  for (key in names(design_lines))
    p[[key]] <- parse_design(p[[key]], groups[[key]], p$nW2,
                             function(...) bad(design_lines[[key]], key, ": ", ...))
  for (f in c("L2", "L1R", "L1C")) {
    key <- paste0("file_", f)
    if (is.null(p[[key]])) p[[key]] <- paste0(p$name, f, ".dat")
  }
  # The shipped profiles keep the names of their programs.
  p$program <- switch(p$name, sim = "mlfs_sim", L1Cw8Rw1R2A = "mlfs_w",
                      paste0("mlfs_", p$name))
  p$description <- normalizePath(path)
  p
}

# The value of a design key, "1 w1 w3 | 1": for each of q coefficients the
# elements of X2 = (1, w1, ...) its mean takes (0 the constant, c the
# covariate wc), in the order given.
parse_design <- function(value, q, nW2, bad) {
  groups <- strsplit(paste0(value, " "), "|", fixed = TRUE)[[1L]]
  if (length(groups) != q)
    bad("gives ", length(groups), " groups of terms for ", q, " coefficients: give one ",
        "group per coefficient, separated by '|'")
  lapply(seq_along(groups), function(g) {
    terms <- strsplit(trimws(groups[[g]]), "[[:space:]]+")[[1L]]
    terms <- terms[nzchar(terms)]
    if (!length(terms)) bad("group ", g, " has no term (give 1 for a constant mean)")
    c <- ifelse(terms == "1", 0L,
                ifelse(grepl("^w[1-9][0-9]{0,2}$", terms),
                       suppressWarnings(as.integer(substring(terms, 2L))), -1L))
    wrong <- which(c < 0L | c > nW2)
    if (length(wrong))
      bad("'", terms[wrong[1L]], "' is not a term (1 for the constant, w1 to w", nW2,
          " for a level-2 covariate)")
    if (anyDuplicated(c))
      bad("the term '", terms[anyDuplicated(c)], "' is given twice in group ", g)
    as.integer(c)
  })
}

# Adds the derived dimensions, the level-2 designs (from the keys or the
# layout), the output file names and the labels.
complete_profile <- function(p) {
  p$p2 <- p$nW2 + 1L
  p$qR <- p$nZR + 1L
  p$qC <- p$nZC + 1L
  full <- function(q) rep(list(seq_len(p$p2) - 1L), q)
  if (is.null(p[["xbetaR"]]))
    p[["xbetaR"]] <- if (identical(p$xbetaR_layout, "first_five_and_constant")) list(0:4, 0L)
                else full(p$qR)
  if (is.null(p[["xbetaC"]])) p[["xbetaC"]] <- full(p$qC)
  if (is.null(p[["xbetaY"]])) p[["xbetaY"]] <- full(1L)
  p$kR <- length(unlist(p[["xbetaR"]]))
  p$kC <- length(unlist(p[["xbetaC"]]))
  p$kY <- length(unlist(p[["xbetaY"]]))
  p$k2 <- p$kR + p$kC + p$kY
  p$d2 <- p$qR + p$qC + 1L
  p$nalpha <- p$nDR + p$nDC + p$k2
  p$nv2 <- (p$d2 * (p$d2 + 1L)) %/% 2L
  p$npar <- p$nalpha + p$nv2 + 2L
  ext <- c(init = "init", out = "out", alp = "alp", sgRR = "sgRR", sgCC = "sgCC",
           v2 = "v2", S2I = "S2I", itr = "itr", vcov_observed = "vcov_observed",
           vcov_robust = "vcov_robust")
  for (k in names(ext)) p[[paste0("file_", k)]] <- paste0(p$name, ".", ext[[k]])
  p$v2_rows <- c(coefficient_name("R", seq_len(p$qR) - 1L),
                 coefficient_name("C", seq_len(p$qC) - 1L), "Y2")
  labels <- parameter_labels(p)
  p$labels <- labels$name
  p$blocks <- labels$block
  p
}

# "R intercept" for coefficient 0 of a kind, "R slope z<r>" for coefficient r.
coefficient_name <- function(kind, r) {
  ifelse(r == 0L, paste(kind, "intercept"), paste0(kind, " slope z", r))
}

# "1" for the intercept column of the level-2 design, "w<c>" for covariate c.
level2_term <- function(c) ifelse(c == 0L, "1", paste0("w", c))

# The names of the npar parameters in the order of S2I: alpha (kind-R fixed,
# kind-C fixed, the level-2 design of the kind-R coefficients, of the kind-C
# coefficients and of the level-2 outcome), the distinct elements of v2 row
# by row along the upper triangle, sgRR and sgCC.
parameter_labels <- function(p) {
  means <- function(kind, design)
    unlist(lapply(seq_along(design), function(r)
      paste(coefficient_name(kind, r - 1L), "~", level2_term(design[[r]]))))
  rmeans <- means("R", p[["xbetaR"]])
  cmeans <- means("C", p[["xbetaC"]])
  v2 <- character(0)
  rows <- p$v2_rows
  for (i in seq_len(p$d2))
    for (j in i:p$d2)
      v2 <- c(v2, if (i == j) paste0("var(", rows[i], ")")
                  else paste0("cov(", rows[i], ", ", rows[j], ")"))
  name <- c(paste0("R fixed d", seq_len(p$nDR)), paste0("C fixed d", seq_len(p$nDC)),
            rmeans, cmeans, paste("Y2 ~", level2_term(p[["xbetaY"]][[1L]])), v2,
            "var(R level-1 error)", "var(C level-1 error)")
  block <- c(rep("R fixed", p$nDR), rep("C fixed", p$nDC),
             rep("R coefficient means", p$kR), rep("C coefficient means", p$kC),
             rep("Y2 mean", p$kY), rep("v2", p$nv2), "sgRR", "sgCC")
  list(name = name, block = block)
}
