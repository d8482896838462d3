-- The network hospital's own tables that Pexa reads (read only) to show a person's service history at
-- the hospital: patients and addresses, visits with their screening, items, diagnoses and lab results.
-- The hospital runs a Hosxp-family system too, so these tables have the same form as the health
-- centre's tables of the same names.
--
-- Load into an already selected, empty database:
--   mariadb ... DBNAME < db/hospital.sql

SET NAMES utf8mb4;

CREATE TABLE `patient` (
  `hos_guid` varchar(38) NOT NULL,
  `hn` varchar(9) NOT NULL,
  `cid` varchar(13) DEFAULT NULL,
  `pname` varchar(25) DEFAULT NULL,
  `fname` varchar(100) DEFAULT NULL,
  `lname` varchar(100) DEFAULT NULL,
  `addrpart` varchar(50) DEFAULT NULL,
  `moopart` varchar(3) DEFAULT NULL,
  `tmbpart` varchar(2) DEFAULT NULL,
  `amppart` varchar(2) DEFAULT NULL,
  `chwpart` varchar(2) DEFAULT NULL,
  PRIMARY KEY (`hos_guid`),
  UNIQUE KEY `ux_patient_hn` (`hn`),
  KEY `ix_patient_cid` (`cid`),
  KEY `ix_patient_address` (`chwpart`, `amppart`, `tmbpart`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- One row per province (codetype 1), district (2) and sub-district (3); a patient's address row is
-- the one whose three codes equal the patient's.
CREATE TABLE `thaiaddress` (
  `addressid` varchar(6) NOT NULL,
  `name` varchar(150) DEFAULT NULL,
  `full_name` varchar(250) DEFAULT NULL,
  `chwpart` varchar(2) DEFAULT NULL,
  `amppart` varchar(2) DEFAULT NULL,
  `tmbpart` varchar(2) DEFAULT NULL,
  `codetype` varchar(1) DEFAULT NULL,
  `pocode` varchar(5) DEFAULT NULL,
  `hos_guid` varchar(38) DEFAULT NULL,
  `hos_guid_ext` varchar(64) DEFAULT NULL,
  PRIMARY KEY (`addressid`),
  KEY `ix_thaiaddress_codes` (`chwpart`, `amppart`, `tmbpart`),
  KEY `ix_thaiaddress_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `opdscreen` (
  `hos_guid` varchar(38) NOT NULL,
  `vn` varchar(13) DEFAULT NULL,
  `hn` varchar(9) DEFAULT NULL,
  `vstdate` date DEFAULT NULL,
  `vsttime` time DEFAULT NULL,
  `cc` text DEFAULT NULL,
  `bw` double DEFAULT NULL,
  `height` double DEFAULT NULL,
  `bps` double DEFAULT NULL,
  `bpd` double DEFAULT NULL,
  `hr` double DEFAULT NULL,
  `pulse` double DEFAULT NULL,
  `temperature` double DEFAULT NULL,
  `rr` double DEFAULT NULL,
  `waist` double DEFAULT NULL,
  PRIMARY KEY (`hos_guid`),
  KEY `ix_opdscreen_vn` (`vn`),
  KEY `ix_opdscreen_hn_vstdate` (`hn`, `vstdate`),
  KEY `ix_opdscreen_vstdate` (`vstdate`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `opitemrece` (
  `hos_guid` varchar(38) NOT NULL,
  `vn` varchar(13) DEFAULT NULL,
  `hn` varchar(9) DEFAULT NULL,
  `icode` varchar(7) DEFAULT NULL,
  `qty` int(11) DEFAULT NULL,
  `drugusage` varchar(7) DEFAULT NULL,
  `unitprice` double DEFAULT NULL,
  `vstdate` date DEFAULT NULL,
  `vsttime` time DEFAULT NULL,
  `doctor` varchar(7) DEFAULT NULL,
  `rxdate` date DEFAULT NULL,
  `sub_type` varchar(1) DEFAULT NULL,
  `pttype` varchar(2) DEFAULT NULL,
  `income` varchar(2) DEFAULT NULL,
  `paidst` varchar(2) DEFAULT NULL,
  `last_modified` datetime DEFAULT NULL,
  `sum_price` double DEFAULT NULL,
  `cost` double DEFAULT NULL,
  PRIMARY KEY (`hos_guid`),
  KEY `ix_opitemrece_vn` (`vn`),
  KEY `ix_opitemrece_hn_vstdate` (`hn`, `vstdate`),
  KEY `ix_opitemrece_icode` (`icode`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Drug catalogue; did is the 24-digit standard drug code (codes beginning with 4 are herbal medicines).
CREATE TABLE `drugitems` (
  `icode` varchar(7) NOT NULL,
  `name` varchar(150) DEFAULT NULL,
  `strength` varchar(100) DEFAULT NULL,
  `did` varchar(30) DEFAULT NULL,
  `drugaccount` varchar(20) DEFAULT NULL,
  `unitcost` double DEFAULT NULL,
  `unitprice` double DEFAULT NULL,
  `income` varchar(2) DEFAULT NULL,
  `istatus` varchar(1) DEFAULT NULL,
  `last_update` datetime DEFAULT NULL,
  PRIMARY KEY (`icode`),
  KEY `ix_drugitems_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Usage instructions: code is the short code staff type, name1..name3 the label lines.
CREATE TABLE `drugusage` (
  `drugusage` varchar(7) NOT NULL,
  `code` varchar(50) DEFAULT NULL,
  `name1` varchar(150) DEFAULT NULL,
  `name2` varchar(150) DEFAULT NULL,
  `name3` varchar(150) DEFAULT NULL,
  PRIMARY KEY (`drugusage`),
  KEY `ix_drugusage_code` (`code`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `ovstdiag` (
  `ovst_diag_id` int(11) NOT NULL,
  `vn` varchar(13) DEFAULT NULL,
  `icd10` varchar(9) DEFAULT NULL,
  `hn` varchar(9) DEFAULT NULL,
  `vstdate` date DEFAULT NULL,
  `vsttime` time DEFAULT NULL,
  `diagtype` varchar(1) DEFAULT NULL,
  `doctor` varchar(7) DEFAULT NULL,
  `hos_guid` varchar(38) DEFAULT NULL,
  PRIMARY KEY (`ovst_diag_id`),
  KEY `ix_ovstdiag_vn` (`vn`),
  KEY `ix_ovstdiag_hn_vstdate` (`hn`, `vstdate`),
  KEY `ix_ovstdiag_icd10` (`icd10`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- ICD-10 names, three-character categories and full codes, without the dot.
CREATE TABLE `icd101` (
  `code` varchar(9) NOT NULL,
  `name` varchar(300) DEFAULT NULL,
  PRIMARY KEY (`code`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `lab_head` (
  `lab_order_number` int(11) NOT NULL,
  `doctor_code` varchar(7) DEFAULT NULL,
  `vn` varchar(13) DEFAULT NULL,
  `hn` varchar(9) DEFAULT NULL,
  `order_date` date DEFAULT NULL,
  `order_time` time DEFAULT NULL,
  `report_date` date DEFAULT NULL,
  `report_time` time DEFAULT NULL,
  `confirm_report` varchar(1) DEFAULT NULL,
  `department` varchar(10) DEFAULT NULL,
  `form_name` varchar(150) DEFAULT NULL,
  `appointment` varchar(1) DEFAULT NULL,
  `confirm_charge_money` varchar(1) DEFAULT NULL,
  `finance_lab_confirm` varchar(1) DEFAULT NULL,
  `lab_perform_status_id` int(11) DEFAULT NULL,
  `spclty` varchar(2) DEFAULT NULL,
  `report_lock` varchar(1) DEFAULT NULL,
  PRIMARY KEY (`lab_order_number`),
  KEY `ix_lab_head_vn` (`vn`),
  KEY `ix_lab_head_hn_order_date` (`hn`, `order_date`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

CREATE TABLE `lab_order` (
  `lab_order_number` int(11) NOT NULL,
  `lab_items_code` int(11) NOT NULL,
  `lab_order_result` varchar(250) DEFAULT NULL,
  `confirm` varchar(1) DEFAULT NULL,
  `lab_items_name_ref` varchar(200) DEFAULT NULL,
  `lab_items_normal_value_ref` varchar(200) DEFAULT NULL,
  `specimen_code` varchar(10) DEFAULT NULL,
  `order_type` varchar(1) DEFAULT NULL,
  `staff_lock_result` varchar(1) DEFAULT NULL,
  PRIMARY KEY (`lab_order_number`, `lab_items_code`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;

-- Lab item codes are numbers, as the lab mapping table stores them.
CREATE TABLE `lab_items` (
  `lab_items_code` int(11) NOT NULL,
  `lab_items_name` varchar(200) DEFAULT NULL,
  `lab_items_normal_value` varchar(200) DEFAULT NULL,
  `icode` varchar(7) DEFAULT NULL,
  `service_price` double DEFAULT NULL,
  `specimen_code` varchar(10) DEFAULT NULL,
  PRIMARY KEY (`lab_items_code`),
  KEY `ix_lab_items_name` (`lab_items_name`)
) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;
