//! rk-tiff-check: the Rust tiff crate's half of rastkit's cross-check.
//!
//!   rk-tiff-check read FILE
//!       prints what the crate reads, one "key value" line each: the
//!       byte order, then per page ("P.key") the size, colour type, selected
//!       tags and the decoded samples in hex, and finally the page count.
//!       A failure prints "error MESSAGE" and exits 1.
//!   rk-tiff-check write FILE big|classic none|lzw|deflate|packbits PAGE...
//!       writes one page per PAGE, KIND:WxH:ROWS with KIND gray8, rgb8,
//!       gray16 or rgb16, holding the samples of `sample` below.
//!
//! The sample formula is shared with the C++ side of the cross-check
//! (tests/crosscheck/rust_tiff_pages.h); keep the two in step.

use std::env;
use std::fs::File;
use std::io::{BufReader, BufWriter, Read, Seek, Write};
use std::process;

use tiff::decoder::{ifd::Value, Decoder, DecodingResult};
use tiff::encoder::colortype::{self, ColorType};
use tiff::encoder::compression::{Compression, Deflate, Lzw, Packbits, Uncompressed};
use tiff::encoder::{TiffEncoder, TiffKind, TiffValue};
use tiff::tags::{CompressionMethod, Tag};
use tiff::TiffResult;

/// A private tag of the 64-bit type LONG8, written into BigTIFF pages.
const BIG64_TAG: u16 = 65000;
const BIG64_VALUES: [u64; 2] = [1 << 40 | 3, u64::MAX];

/// The sample of channel `s` at (x, y) of page `page`, `bits` 8 or 16 wide.
fn sample(page: u32, bits: u32, x: u32, y: u32, s: u32) -> u32 {
    if bits == 8 {
        (x * 3 + y * 7 + s * 5 + page * 11) & 0xFF
    } else {
        (x * 771 + y * 1285 + s * 4099 + page * 9001) & 0xFFFF
    }
}

trait Sample: Copy {
    const BITS: u32;
    fn from_u32(v: u32) -> Self;
}

impl Sample for u8 {
    const BITS: u32 = 8;
    fn from_u32(v: u32) -> Self {
        v as u8
    }
}

impl Sample for u16 {
    const BITS: u32 = 16;
    fn from_u32(v: u32) -> Self {
        v as u16
    }
}

#[derive(Clone, Copy)]
enum Kind {
    Gray8,
    Rgb8,
    Gray16,
    Rgb16,
}

struct PageShape {
    kind: Kind,
    width: u32,
    height: u32,
    rows: u32,
}

#[derive(Clone, Copy)]
enum Scheme {
    None,
    Lzw,
    Deflate,
    PackBits,
}

fn parse_shape(text: &str) -> Option<PageShape> {
    let mut parts = text.split(':');
    let kind = match parts.next()? {
        "gray8" => Kind::Gray8,
        "rgb8" => Kind::Rgb8,
        "gray16" => Kind::Gray16,
        "rgb16" => Kind::Rgb16,
        _ => return None,
    };
    let (w, h) = parts.next()?.split_once('x')?;
    let rows = parts.next()?.parse().ok()?;
    if parts.next().is_some() {
        return None;
    }
    Some(PageShape {
        kind,
        width: w.parse().ok()?,
        height: h.parse().ok()?,
        rows,
    })
}

fn parse_scheme(text: &str) -> Option<Scheme> {
    Some(match text {
        "none" => Scheme::None,
        "lzw" => Scheme::Lzw,
        "deflate" => Scheme::Deflate,
        "packbits" => Scheme::PackBits,
        _ => return None,
    })
}

fn page_samples<T: Sample>(page: u32, shape: &PageShape, channels: u32) -> Vec<T> {
    let mut out = Vec::with_capacity((shape.width * shape.height * channels) as usize);
    for y in 0..shape.height {
        for x in 0..shape.width {
            for s in 0..channels {
                out.push(T::from_u32(sample(page, T::BITS, x, y, s)));
            }
        }
    }
    out
}

fn write_page<W, K, C, D>(
    enc: &mut TiffEncoder<W, K>,
    page: u32,
    shape: &PageShape,
    big: bool,
    scheme: D,
) -> TiffResult<()>
where
    W: Write + Seek,
    K: TiffKind,
    C: ColorType,
    C::Inner: Sample,
    [C::Inner]: TiffValue,
    D: Compression,
{
    let data = page_samples::<C::Inner>(page, shape, C::BITS_PER_SAMPLE.len() as u32);
    let mut image = enc.new_image_with_compression::<C, D>(shape.width, shape.height, scheme)?;
    image.encoder().write_tag(Tag::Software, "tiff-rs-check")?;
    image.encoder().write_tag(
        Tag::ImageDescription,
        format!("page {} from the tiff crate", page).as_str(),
    )?;
    if big {
        image
            .encoder()
            .write_tag(Tag::Unknown(BIG64_TAG), &BIG64_VALUES[..])?;
    }
    // The crate packs each row on its own (one row per strip) for PackBits.
    if D::COMPRESSION_METHOD != CompressionMethod::PackBits {
        image.rows_per_strip(shape.rows)?;
    }
    image.write_data(&data)
}

fn write_kind<W: Write + Seek, K: TiffKind, D: Compression>(
    enc: &mut TiffEncoder<W, K>,
    page: u32,
    shape: &PageShape,
    big: bool,
    scheme: D,
) -> TiffResult<()> {
    match shape.kind {
        Kind::Gray8 => write_page::<_, _, colortype::Gray8, _>(enc, page, shape, big, scheme),
        Kind::Rgb8 => write_page::<_, _, colortype::RGB8, _>(enc, page, shape, big, scheme),
        Kind::Gray16 => write_page::<_, _, colortype::Gray16, _>(enc, page, shape, big, scheme),
        Kind::Rgb16 => write_page::<_, _, colortype::RGB16, _>(enc, page, shape, big, scheme),
    }
}

fn write_pages<W: Write + Seek, K: TiffKind>(
    enc: &mut TiffEncoder<W, K>,
    scheme: Scheme,
    shapes: &[PageShape],
    big: bool,
) -> TiffResult<()> {
    for (page, shape) in shapes.iter().enumerate() {
        let page = page as u32;
        match scheme {
            Scheme::None => write_kind(enc, page, shape, big, Uncompressed)?,
            Scheme::Lzw => write_kind(enc, page, shape, big, Lzw)?,
            Scheme::Deflate => write_kind(enc, page, shape, big, Deflate::default())?,
            Scheme::PackBits => write_kind(enc, page, shape, big, Packbits)?,
        }
    }
    Ok(())
}

fn write_file(path: &str, big: bool, scheme: Scheme, shapes: &[PageShape]) -> TiffResult<()> {
    let mut file = BufWriter::new(File::create(path)?);
    if big {
        write_pages(&mut TiffEncoder::new_big(&mut file)?, scheme, shapes, true)?;
    } else {
        write_pages(&mut TiffEncoder::new(&mut file)?, scheme, shapes, false)?;
    }
    file.flush()?;
    Ok(())
}

fn hex(samples: &DecodingResult) -> Option<String> {
    Some(match samples {
        DecodingResult::U8(v) => v.iter().map(|s| format!("{:02x}", s)).collect(),
        DecodingResult::U16(v) => v.iter().map(|s| format!("{:04x}", s)).collect(),
        _ => return None,
    })
}

fn list<T: ToString>(values: &[T]) -> String {
    values
        .iter()
        .map(T::to_string)
        .collect::<Vec<_>>()
        .join(",")
}

fn print_page<R: Read + Seek>(dec: &mut Decoder<R>, page: usize) -> TiffResult<()> {
    let (width, height) = dec.dimensions()?;
    println!("{}.size {}x{}", page, width, height);
    println!("{}.colortype {:?}", page, dec.colortype()?);
    let numbers = [
        ("compression", Tag::Compression),
        ("photometric", Tag::PhotometricInterpretation),
        ("predictor", Tag::Predictor),
        ("planar", Tag::PlanarConfiguration),
        ("samplesperpixel", Tag::SamplesPerPixel),
        ("rowsperstrip", Tag::RowsPerStrip),
        ("tilewidth", Tag::TileWidth),
        ("tilelength", Tag::TileLength),
    ];
    for (name, tag) in numbers.iter() {
        if let Some(v) = dec.find_tag_unsigned::<u64>(*tag)? {
            println!("{}.{} {}", page, name, v);
        }
    }
    let lists = [
        ("bitspersample", Tag::BitsPerSample),
        ("big64", Tag::Unknown(BIG64_TAG)),
        ("stripoffsets", Tag::StripOffsets),
        ("tileoffsets", Tag::TileOffsets),
    ];
    for (name, tag) in lists.iter() {
        if let Some(v) = dec.find_tag_unsigned_vec::<u64>(*tag)? {
            let text = if name.ends_with("offsets") {
                v.len().to_string()
            } else {
                list(&v)
            };
            println!("{}.{} {}", page, name, text);
        }
    }
    for (name, tag) in [
        ("software", Tag::Software),
        ("description", Tag::ImageDescription),
    ]
    .iter()
    {
        if let Some(v) = dec.find_tag(*tag)? {
            println!("{}.{} {}", page, name, v.into_string()?);
        }
    }
    // The quotient: writers may scale a rational's terms.
    match dec.find_tag(Tag::XResolution)? {
        Some(Value::Rational(n, d)) => println!("{}.xresolution {}", page, n as f64 / d as f64),
        Some(Value::RationalBig(n, d)) => println!("{}.xresolution {}", page, n as f64 / d as f64),
        _ => {}
    }
    let samples = dec.read_image()?;
    match hex(&samples) {
        Some(text) => println!("{}.samples {}", page, text),
        None => println!("{}.samples unexpected sample type", page),
    }
    Ok(())
}

fn read_file(path: &str) -> TiffResult<()> {
    let mut dec = Decoder::new(BufReader::new(File::open(path)?))?;
    println!("byteorder {:?}", dec.byte_order());
    let mut page = 0;
    loop {
        print_page(&mut dec, page)?;
        if !dec.more_images() {
            break;
        }
        dec.next_image()?;
        page += 1;
    }
    println!("pages {}", page + 1);
    Ok(())
}

fn usage() -> ! {
    eprintln!("usage: rk-tiff-check read FILE");
    eprintln!(
        "       rk-tiff-check write FILE big|classic none|lzw|deflate|packbits KIND:WxH:ROWS..."
    );
    process::exit(2);
}

fn main() {
    let args: Vec<String> = env::args().collect();
    let result = match args.get(1).map(String::as_str) {
        Some("read") if args.len() == 3 => read_file(&args[2]),
        Some("write") if args.len() >= 6 => {
            let big = match args[3].as_str() {
                "big" => true,
                "classic" => false,
                _ => usage(),
            };
            let scheme = parse_scheme(&args[4]).unwrap_or_else(|| usage());
            let shapes: Vec<PageShape> = args[5..]
                .iter()
                .map(|a| parse_shape(a).unwrap_or_else(|| usage()))
                .collect();
            write_file(&args[2], big, scheme, &shapes)
        }
        _ => usage(),
    };
    if let Err(e) = result {
        println!("error {}", e);
        process::exit(1);
    }
}
