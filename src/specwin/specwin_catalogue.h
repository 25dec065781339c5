/*
 * The window catalogue, one row per window, in catalogue order (the row's
 * place is its window number).  Everything about a catalogued window is
 * derived from its row: the table winlist, the shape function win_<NAME>,
 * the name winName returns, the count getNwins returns, the exact
 * synthesis of makewin and the fast synthesis of the LPSD cores.
 *
 *   SPECWIN_ROW(NAME, psll, rov, nenbw, w3db, flatness, isft, KIND, (c0, c1, ...))
 *
 * NAME      the window's name as users type it (a C identifier, at most
 *           SPECWIN_NAME_LEN - 1 characters)
 * psll ..   the figures of merit: peak sidelobe level (dB), recommended
 *           overlap (%), normalised equivalent noise bandwidth and 3 dB
 *           bandwidth (bins), amplitude flatness (dB)
 * isft      1: a candidate of the automatic flat-top choice (set_window
 *           takes the first such row, in catalogue order, whose psll is
 *           above the request, so keep these rows in rising psll)
 * KIND      the shape, a specwin_shape_kind without its SPECWIN_SHAPE_
 *           prefix (specwin.h tells how each kind is evaluated)
 * (c0, ..)  the coefficients of the cosine sums (at most
 *           SPECWIN_MAX_TERMS), () for the kinds that take none
 *
 * The includer defines SPECWIN_ROW; this file has no include guard.
 */
/* clang-format off */
SPECWIN_ROW(Rectangular, 13.3, 0.0, 1.0, 0.8845, -3.9224, 0, RECTANGULAR, ())
SPECWIN_ROW(Welch, 21.3, 29.3, 1.2, 1.1535, -2.2248, 0, WELCH, ())
SPECWIN_ROW(Bartlett, 26.5, 50.0, 1.3333, 1.2736, -1.8242, 0, BARTLETT, ())
SPECWIN_ROW(Hanning, 31.5, 50.0, 1.5, 1.4382, -1.4236, 0, HANNING, (0.5, -0.5))
SPECWIN_ROW(Hamming, 42.7, 50.0, 1.3628, 1.3008, -1.7514, 0, COSINE_SUM, (0.54, -0.46))
SPECWIN_ROW(Nuttall3, 46.7, 64.7, 1.9444, 1.8496, -0.863, 0, COSINE_SUM,
            (0.375, -0.5, 0.125))
SPECWIN_ROW(Nuttall4, 60.9, 70.5, 2.31, 2.1884, -0.6184, 0, COSINE_SUM,
            (0.3125, -0.46875, 0.1875, -0.03125))
SPECWIN_ROW(Nuttall3a, 64.2, 61.2, 1.7721, 1.6828, -1.0453, 0, COSINE_SUM,
            (0.40897, -0.5, 0.09103))
SPECWIN_ROW(Nuttall3b, 71.5, 59.8, 1.7037, 1.6162, -1.1352, 0, COSINE_SUM,
            (0.4243801, -0.4973406, 0.0782793))
SPECWIN_ROW(Nuttall4a, 82.6, 68.0, 2.1253, 2.0123, -0.7321, 0, COSINE_SUM,
            (0.338946, -0.481973, 0.161054, -0.018027))
SPECWIN_ROW(BH92, 92.0, 66.1, 2.0044, 1.8962, -0.8256, 0, COSINE_SUM,
            (0.35875, -0.48829, 0.14128, -0.01168))
SPECWIN_ROW(Nuttall4b, 93.3, 66.3, 2.0212, 1.9122, -0.8118, 0, COSINE_SUM,
            (0.355768, -0.487396, 0.144232, -0.012604))
SPECWIN_ROW(Nuttall4c, 98.1, 65.6, 1.9761, 1.8687, -0.8506, 0, COSINE_SUM,
            (0.3635819, -0.4891775, 0.1365995, -0.0106411))
SPECWIN_ROW(SFT3F, 31.7, 66.7, 3.1681, 3.1502, 0.0082, 0, COSINE_SUM,
            (0.26526, -0.5, 0.23474))
SPECWIN_ROW(SFT3M, 44.2, 65.5, 2.9452, 2.9183, -0.0115, 0, COSINE_SUM,
            (0.28235, -0.52105, 0.19659))
SPECWIN_ROW(FTNI, 44.4, 65.6, 2.9656, 2.9355, 0.0169, 0, COSINE_SUM,
            (0.2810639, -0.5208972, 0.1980399))
SPECWIN_ROW(SFT4F, 44.7, 75.0, 3.797, 3.7618, 0.0041, 0, COSINE_SUM,
            (0.21706, -0.42103, 0.28294, -0.07897))
SPECWIN_ROW(SFT5F, 57.3, 78.5, 4.3412, 4.291, -0.0025, 0, COSINE_SUM,
            (0.1881, -0.36923, 0.28702, -0.13077, 0.02488))
SPECWIN_ROW(SFT4M, 66.5, 72.1, 3.3868, 3.3451, -0.0067, 0, COSINE_SUM,
            (0.241906, -0.460841, 0.255381, -0.041872))
SPECWIN_ROW(FTHP, 70.4, 72.3, 3.4279, 3.3846, 0.0096, 0, CENTRED_COSINE_SUM,
            (1.0, 1.912510941, 1.079173272, 0.1832630879))
SPECWIN_ROW(HFT70, 70.4, 72.2, 3.4129, 3.372, -0.0065, 0, COSINE_SUM,
            (1.0, -1.90796, 1.07349, -0.18199))
SPECWIN_ROW(FTSRS, 76.6, 75.4, 3.7702, 3.7274, -0.0156, 0, COSINE_SUM,
            (1.0, -1.93, 1.29, -0.388, 0.028))
SPECWIN_ROW(SFT5M, 89.9, 76.0, 3.8852, 3.834, 0.0039, 0, COSINE_SUM,
            (0.209671, -0.407331, 0.281225, -0.092669, 0.0091036))
SPECWIN_ROW(HFT90D, 90.2, 76.0, 3.8832, 3.832, -0.0039, 1, COSINE_SUM,
            (1.0, -1.942604, 1.340318, -0.440811, 0.043097))
SPECWIN_ROW(HFT95, 95.0, 75.6, 3.8112, 3.759, 0.0044, 0, COSINE_SUM,
            (1.0, -1.9383379, 1.3045202, -0.402827, 0.0350665))
SPECWIN_ROW(HFT116D, 116.8, 78.2, 4.2186, 4.1579, -0.0028, 1, COSINE_SUM,
            (1.0, -1.9575375, 1.4780705, -0.6367431, 0.1228389, -0.0066288))
SPECWIN_ROW(HFT144D, 144.1, 79.9, 4.5386, 4.4697, 0.0021, 1, COSINE_SUM,
            (1.0, -1.96760033, 1.57983607, -0.81123644, 0.22583558, -0.02773848, 0.0009036))
SPECWIN_ROW(HFT169D, 169.5, 81.2, 4.8347, 4.7588, 0.0017, 1, COSINE_SUM,
            (1.0, -1.97441843, 1.65409889, -0.95788187, 0.3367342, -0.06364622, 0.00521942,
             -0.00010599))
SPECWIN_ROW(HFT196D, 196.2, 82.3, 5.1134, 5.0308, 0.0013, 1, COSINE_SUM,
            (1.0, -1.97928042, 1.710288951, -1.081629853, 0.448734314, -0.112376628, 0.015122992,
             -0.000871252, 1.1896e-05))
SPECWIN_ROW(HFT223D, 223.0, 83.3, 5.3888, 5.3, -0.0011, 1, COSINE_SUM,
            (1.0, -1.98298997309, 1.75556083063, -1.19037717712, 0.56155440797, -0.17296769663,
             0.03233247087, -0.00324954578, 0.0001380104, -1.32725e-06))
SPECWIN_ROW(HFT248D, 248.4, 84.1, 5.6512, 5.5567, 0.0009, 1, COSINE_SUM,
            (1.0, -1.985844164102, 1.791176438506, -1.282075284005, 0.667777530266,
             -0.240160796576, 0.056656381764, -0.008134974479, 0.00062454465, -1.9808998e-05,
             1.32974e-07))
/* clang-format on */
