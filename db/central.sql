-- Pexa's central database, shared by all health centres of the CUP: online-service passwords and their
-- usage log, the network hospital's lab results, the standard drug and non-drug price lists of the CUPs,
-- and the population uploaded for the Covid-19 vaccination check.
--
-- Load into an already selected, empty database:
--   mariadb ... DBNAME < db/central.sql

SET NAMES utf8mb4;

-- One row per service unit allowed into the online services: loginname is the unit's 5-digit hospital
-- code, password_pexa the unit's online-service password, compared as stored with the typed text.
CREATE TABLE `opduser` (
  `loginname` varchar(5) NOT NULL,
  `password_pexa` varchar(100) DEFAULT NULL,
  `name` varchar(200) DEFAULT NULL,
  PRIMARY KEY (`loginname`),
  KEY `ix_opduser_password_pexa` (`password_pexa`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Usage log of the online-service gate, one row per attempt. Rows are inserted without a column list,
-- so the table keeps exactly these three columns in this order.
CREATE TABLE `check_use_password_online_service` (
  `hospcode` varchar(5) DEFAULT NULL,
  `detail` varchar(250) DEFAULT NULL,
  `check_datetime` datetime DEFAULT NULL,
  KEY `ix_check_use_password_hospcode` (`hospcode`, `check_datetime`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Lab results of the network hospital, one row per item result of a person on an order date, with the
-- person's name and address (name is the sub-district's name).
CREATE TABLE `lab_data` (
  `lab_data_id` int(11) NOT NULL AUTO_INCREMENT,
  `cid` varchar(13) DEFAULT NULL,
  `order_date` date DEFAULT NULL,
  `patient_name` varchar(250) DEFAULT NULL,
  `addressid` varchar(6) DEFAULT NULL,
  `addrpart` varchar(50) DEFAULT NULL,
  `moopart` varchar(3) DEFAULT NULL,
  `name` varchar(150) DEFAULT NULL,
  `chwpart` varchar(2) DEFAULT NULL,
  `amppart` varchar(2) DEFAULT NULL,
  `tmbpart` varchar(2) DEFAULT NULL,
  `full_name` varchar(250) DEFAULT NULL,
  `lab_items_code` varchar(8) DEFAULT NULL,
  `lab_items_name` varchar(200) DEFAULT NULL,
  `lab_order_result` varchar(200) DEFAULT NULL,
  `lab_items_normal_value` varchar(200) DEFAULT NULL,
  PRIMARY KEY (`lab_data_id`),
  KEY `ix_lab_data_cid_date` (`cid`, `order_date`),
  KEY `ix_lab_data_name_date` (`name`, `order_date`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Population of the health centres for the Covid-19 vaccination check; one row per citizen ID,
-- hos_id the (numeric) code of the health centre that uploaded the person last.
CREATE TABLE `covid_person_hosxp` (
  `cid` varchar(13) NOT NULL,
  `pname` varchar(25) DEFAULT NULL,
  `fname` varchar(100) DEFAULT NULL,
  `lname` varchar(100) DEFAULT NULL,
  `house_regist_type_id` int(11) DEFAULT NULL,
  `sex` varchar(1) DEFAULT NULL,
  `birthdate` date DEFAULT NULL,
  `age_y` int(11) DEFAULT NULL,
  `age_m` int(11) DEFAULT NULL,
  `age_d` int(11) DEFAULT NULL,
  `addrpart` varchar(50) DEFAULT NULL,
  `moopart` varchar(3) DEFAULT NULL,
  `full_name_address` varchar(250) DEFAULT NULL,
  `hos_id` int(11) DEFAULT NULL,
  PRIMARY KEY (`cid`),
  KEY `ix_covid_person_hos_id` (`hos_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Standard drug price list of the Vardola CUP; status 'y' for rows in use, did the 24-digit drug code.
CREATE TABLE `drugitems_vardola` (
  `drugitems_vardola_id` int(11) NOT NULL AUTO_INCREMENT,
  `name_drug` varchar(250) DEFAULT NULL,
  `generic_name` varchar(250) DEFAULT NULL,
  `status` varchar(1) DEFAULT 'y',
  `drugaccount` varchar(20) DEFAULT NULL,
  `unit_cost` double DEFAULT NULL,
  `unit_price` double DEFAULT NULL,
  `drug_type` varchar(100) DEFAULT NULL,
  `did` varchar(27) DEFAULT NULL,
  `drug_tradename` varchar(250) DEFAULT NULL,
  `company_trade` varchar(250) DEFAULT NULL,
  PRIMARY KEY (`drugitems_vardola_id`),
  KEY `ix_drugitems_vardola_name` (`name_drug`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Standard drug price lists of the province's other CUPs; cup_orvane is the CUP's Thai name.
CREATE TABLE `drugitems_ORVANE` (
  `drugitems_vardola_id` int(11) NOT NULL AUTO_INCREMENT,
  `cup_orvane` varchar(150) DEFAULT NULL,
  `name_drug` varchar(250) DEFAULT NULL,
  `generic_name` varchar(250) DEFAULT NULL,
  `status` varchar(1) DEFAULT 'y',
  `drugaccount` varchar(20) DEFAULT NULL,
  `unit_cost` double DEFAULT NULL,
  `unit_price` double DEFAULT NULL,
  `drug_type` varchar(100) DEFAULT NULL,
  `did` varchar(27) DEFAULT NULL,
  `drug_tradename` varchar(250) DEFAULT NULL,
  `company_trade` varchar(250) DEFAULT NULL,
  PRIMARY KEY (`drugitems_vardola_id`),
  KEY `ix_drugitems_orvane_cup_name` (`cup_orvane`, `name_drug`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Standard non-drug price lists; nondrugitems_dttm_typename names the kind of item: 'nondrugs' for
-- service charges and procedures, and the Thai words for Thai traditional medicine and for dental.
CREATE TABLE `nondrugitems_dttm_vardola` (
  `nondrugitems_dttm_vardola_id` int(11) NOT NULL AUTO_INCREMENT,
  `nondrugitems_dttm_name` varchar(250) DEFAULT NULL,
  `unit_price` double DEFAULT NULL,
  `nondrugitems_dttm_typename` varchar(50) DEFAULT NULL,
  PRIMARY KEY (`nondrugitems_dttm_vardola_id`),
  KEY `ix_nondrugitems_dttm_vardola_type` (`nondrugitems_dttm_typename`, `nondrugitems_dttm_name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `nondrugitems_dttm_ORVANE` (
  `nondrugitems_dttm_vardola_id` int(11) NOT NULL AUTO_INCREMENT,
  `cup_orvane` varchar(150) DEFAULT NULL,
  `nondrugitems_dttm_name` varchar(250) DEFAULT NULL,
  `unit_price` double DEFAULT NULL,
  `nondrugitems_dttm_typename` varchar(50) DEFAULT NULL,
  PRIMARY KEY (`nondrugitems_dttm_vardola_id`),
  KEY `ix_nondrugitems_dttm_orvane_cup_type` (`cup_orvane`, `nondrugitems_dttm_typename`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
